MODEL:
M O D E L : ! comment; X >= 1;
END
GO
QUIT
