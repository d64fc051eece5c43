MODEL:
MAX = X + Y;
[CAP] X + Y <= 10;
X <= 4;
END
END
GO
QUIT
