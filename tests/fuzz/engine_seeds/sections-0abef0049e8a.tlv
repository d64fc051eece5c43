MODEL:
 @OLE('b.xlsx', 'RX') = X;
END
GO
QUIT
