MODEL:
 @OLE('b.xlsx') = X, Y;
END
GO
QUIT
