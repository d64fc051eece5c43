NAME          RANDMIP
ROWS
 N  obj
 G  r0
 L  r1
 G  r2
 L  r3
 L  r4
COLUMNS
    M0        'MARKER'                 'INTORG'
    x0        obj                 -3
    x0        r0                   2
    x0        r2                  -3
    x0        r3                   5
    x1        obj                 -6
    x1        r1                   5
    x1        r2                -0.5
    x1        r3                -0.5
    x2        obj                  5
    x2        r1                   2
    x2        r3                0.35
    x2        r4                  -2
    M1        'MARKER'                 'INTEND'
    x3        obj                  5
    x3        r1                  -3
    x3        r2                   2
    x3        r4                  -5
    x4        obj                  2
    x4        r0                   3
    x4        r3                   4
    M2        'MARKER'                 'INTORG'
    x5        obj                  0
    x5        r0                -1.9
    x5        r1                1.35
    x5        r3                   6
    M3        'MARKER'                 'INTEND'
RHS
    rhs       r0                  -5
    rhs       r1               -27.7
    rhs       r2                 5.5
    rhs       r3                  87
    rhs       r4                 4.7
BOUNDS
 MI bnd       x0
 UP bnd       x0                   3
 LO bnd       x1              -1e+20
 UP bnd       x1                  -4
 LO bnd       x2                   0
 UP bnd       x2                   1
 LO bnd       x3                  -1
 PL bnd       x3
 LO bnd       x4                   1
 UP bnd       x4               1e+20
 FR bnd       x5
ENDATA
