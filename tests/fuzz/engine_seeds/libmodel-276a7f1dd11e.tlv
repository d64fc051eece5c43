MODEL:
MIN = X + Y; X + Y >= 1;
END
GO
QUIT
