MODEL:
X + Y >= 2; X <= 1;
END
GO
QUIT
