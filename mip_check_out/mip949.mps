NAME          RANDMIP
ROWS
 N  obj
 E  r0
 E  r1
COLUMNS
    M0        'MARKER'                 'INTORG'
    x0        obj                 -5
    x0        r0                  -3
    x0        r1                -0.5
    M1        'MARKER'                 'INTEND'
    x1        obj                 -4
    x1        r1                   1
    x2        obj                 -5
    x2        r0                   1
    x2        r1                  -5
    x3        obj                  0
    x3        r0               -1.25
    x3        r1                  -3
    M2        'MARKER'                 'INTORG'
    x4        obj                 -2
    x4        r0                  -2
    x4        r1                   6
    M3        'MARKER'                 'INTEND'
    x5        obj                  2
    x5        r0                  -5
    x5        r1                   4
    x6        obj                 -5
    x6        r0                   1
    x6        r1                  -5
RHS
    rhs       r0                 4.3
    rhs       r1                54.4
BOUNDS
 LO bnd       x0                   0
 UP bnd       x0                   1
 MI bnd       x1
 UP bnd       x1                   7
 LO bnd       x2              -1e+20
 UP bnd       x2               1e+20
 FX bnd       x3                 1.7
 FR bnd       x4
 MI bnd       x5
 UP bnd       x5               1e+20
 LO bnd       x6              -1e+20
 UP bnd       x6               1e+20
ENDATA
