MODEL:
MIN = @SMAX(X, 2) + @USER(X, Y) + @LOG(X) + X ^ 2;
END
GO
QUIT
