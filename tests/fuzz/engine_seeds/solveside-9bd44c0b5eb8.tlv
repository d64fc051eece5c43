MODEL:
MIN = 2*X + 3*Y; X + Y >= 2;
END
GO
QUIT
