MODEL
x + X = 1;
abYAB;
q
z;
END
QUIT
