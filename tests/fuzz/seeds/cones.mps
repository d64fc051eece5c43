NAME          cones
ROWS
 N  obj
 E  c1
COLUMNS
    a  obj  1  c1  1
    b  obj  1  c1  1
    c  c1  1
RHS
    rhs  c1  1
BOUNDS
 FX bnd  a  1
CSECTION      k1   0.0  QUAD
    a
    b
CSECTION      k2   0.0  RQUAD
    c
    d
    e
ENDATA
