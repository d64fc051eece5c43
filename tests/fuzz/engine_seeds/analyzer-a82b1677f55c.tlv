MODEL:
2*X + 3*Y = 7; Z >= 0;
END
GO
QUIT
