MODEL:
MIN = X; X >= 1; X <= 0;
END
GO
QUIT
