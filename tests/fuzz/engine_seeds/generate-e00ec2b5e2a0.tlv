MODEL:
@BND(5, X, 3); X + Y >= 1;
END
GO
QUIT
