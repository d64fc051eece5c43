MODEL:
X >= 1
~ Y	>= 2 ! rest; ~
Z >= 3
END
GO
QUIT
