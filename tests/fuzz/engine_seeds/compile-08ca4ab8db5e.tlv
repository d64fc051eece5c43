MODEL:
Z = 2 + 3 * 4 ^ 2;
END
GO
QUIT
