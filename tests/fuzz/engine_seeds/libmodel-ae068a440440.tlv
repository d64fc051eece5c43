MODEL:
MAX = X + Y; X * Y <= 4; X <= 3;
END
GO
QUIT
