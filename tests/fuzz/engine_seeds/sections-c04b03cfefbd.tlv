MODEL:
X, Y = @TEXT('five.txt');
END
GO
QUIT
