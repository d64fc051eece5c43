MODEL:
Q = @TEXT('three.txt');
END
GO
QUIT
