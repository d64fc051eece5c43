NAME          seeds
OBJSENSE
    MAX
ROWS
 N  cost
 L  lim
 G  need
 E  bal
 N  spare
COLUMNS
    MARKER                 'MARKER'                 'INTORG'
    x  cost  1  lim  1
    y  cost  2  need  1
    MARKER                 'MARKER'                 'INTEND'
 S1 SOS1 'MARKER' 'SOSORG'
    z  bal  1  spare  3
    w  lim  -1.5e+2
    SET9 'MARKER' 'SOSEND'
 S2 SOS2 'MARKER' 'SOSORG'
    u  bal  2
    v  bal  3
    t  need  4
    SET9 'MARKER' 'SOSEND'
RHS
    rhs  lim  10  need  2d0
    rhs  cost  -3
RANGES
    rng  lim  4  bal  -2
BOUNDS
 UP bnd  x  4
 SC bnd  w  5
 LO bnd  w  0.5
 MI bnd  y
 BV bnd  z
 LI bnd  u  1.5
 UI bnd  v  7.5
 FR bnd  t
QSECTION  lim
    x  x  1
    x  y  0.5
ENDATA
