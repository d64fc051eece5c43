MODEL:
SETS:
S /1..3/;
D(S) | @SUM(D(J): 1) #LT# 2;
L(S,S) | @SUM(S(J): &1) #GT# 3;
ENDSETS
MIN = @SUM(L(I,J): 1);
END
GO
QUIT
