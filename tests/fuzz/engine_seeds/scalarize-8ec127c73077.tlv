MODEL:
X + Y <= 4; X + 3*Y <= 6; [PROFIT] MAX = 2*X + 3*Y;
END
GO
QUIT
