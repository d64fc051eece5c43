MODEL:
X, Y = @TEXT('bad.txt');
END
GO
QUIT
