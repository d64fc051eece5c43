MODEL:
MAX = X + Y; [CAP] X * Y <= 4; X <= 3;
END
GO
QUIT
