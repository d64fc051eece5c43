NAME          RANDMIP
ROWS
 N  obj
 G  r0
 L  r1
COLUMNS
    M0        'MARKER'                 'INTORG'
    x0        obj                  0
    x0        r0                  -4
    M1        'MARKER'                 'INTEND'
    x1        obj                 -2
    x1        r0                  -4
    x2        obj                 -5
    x2        r0               -1.15
    x3        obj                  0
    M2        'MARKER'                 'INTORG'
    x4        obj                 -4
    x4        r1                   3
    M3        'MARKER'                 'INTEND'
RHS
    rhs       r0                  -2
BOUNDS
 FR bnd       x0
 LO bnd       x1                   0
 UP bnd       x1                   2
 FX bnd       x2                   0
 FX bnd       x3                   2
 LO bnd       x4                   0
 UP bnd       x4                   1
ENDATA
