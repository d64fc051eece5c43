MODEL:
[PROFIT] MAX = 2*X + 3*Y; X + Y >= 4; X + 3*Y <= 6;
END
GO
QUIT
