MODEL:
 @TEXT('t.txt') = @TABLE(X);
END
GO
QUIT
