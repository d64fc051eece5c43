MODEL:
[PROFIT] MAX = 2*X + 3*Y; [CAP] X + Y <= 4; X + 3*Y <= 6;
END
GO
QUIT
