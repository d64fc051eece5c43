MODEL:
MIN = X + Y; X + Y >= 2; X - Y = 1; X <= 5;
END
GO
QUIT
