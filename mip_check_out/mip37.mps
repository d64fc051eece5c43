NAME          RANDMIP
ROWS
 N  obj
 L  r0
 L  r1
 L  r2
COLUMNS
    M0        'MARKER'                 'INTORG'
    x0        obj                  1
    x0        r0                   6
    x1        obj                  1
    x1        r0                  -2
    x1        r2                0.85
    x2        obj                  1
    x2        r0                  -2
    x2        r2                0.85
    M1        'MARKER'                 'INTEND'
RHS
    rhs       r0               26.25
    rhs       r2                 6.8
BOUNDS
 LO bnd       x0                  -2
 UP bnd       x0               1e+20
 LO bnd       x1              -1e+20
 PL bnd       x1
 LO bnd       x2              -1e+20
 PL bnd       x2
ENDATA
