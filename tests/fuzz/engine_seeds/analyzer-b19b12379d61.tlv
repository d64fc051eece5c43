MODEL:
X + Y = 3; X - Y = 1;
END
GO
QUIT
