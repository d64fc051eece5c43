MODEL:
MIN = 2*X + 3*Y + Z; X + Y >= 2; Z = 5;
END
GO
QUIT
