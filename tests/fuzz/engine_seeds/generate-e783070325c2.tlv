MODEL:
MIN = X + Y + W; X + Y + W >= 1;
END
GO
QUIT
