MODEL:
Q = @TEXT('in1.txt');
END
GO
QUIT
