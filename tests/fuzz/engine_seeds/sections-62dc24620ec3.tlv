MODEL:
SETS: P /A/: X, Y; ENDSETS DATA: @OLE('b.xlsx', 'R', 'S', 'T') = X, Y; ENDDATA
END
GO
QUIT
