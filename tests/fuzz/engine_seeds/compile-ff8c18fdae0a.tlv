MODEL:
X >= 1 ! the bound; ;
END
GO
QUIT
