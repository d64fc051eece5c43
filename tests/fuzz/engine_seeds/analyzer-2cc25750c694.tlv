MODEL:
SETS: P /A B/: X; Q /U V W/; L(P, Q): Y; ENDSETS @FOR(P(I): [CAP] X(I) <= 5); @FOR(L(I, J): [LNK] Y(I, J) <= X(I));
END
GO
QUIT
