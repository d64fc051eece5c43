MODEL:
 @TEXT('out.txt', 'a') = X, 'hi', @DUAL(Y);
END
GO
QUIT
