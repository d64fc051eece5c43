MODEL:
MIN = X + Y; X * 0 = 0; Y - Y = 0;
END
GO
QUIT
