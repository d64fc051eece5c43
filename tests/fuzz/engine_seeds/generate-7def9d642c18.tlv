MODEL:
MIN = X + Y; X + Y >= 1.5; @GIN(X);
END
GO
QUIT
