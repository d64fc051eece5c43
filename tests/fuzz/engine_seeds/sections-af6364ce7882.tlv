MODEL:
X, Y = @TEXT('many.txt');
END
GO
QUIT
