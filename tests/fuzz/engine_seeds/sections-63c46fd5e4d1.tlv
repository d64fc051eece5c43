MODEL:
X, Y = @TEXT('none.txt');
END
GO
QUIT
