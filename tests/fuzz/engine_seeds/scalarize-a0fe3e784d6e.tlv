MODEL:
MIN = A + B + C + D + E + F;
END
GO
QUIT
