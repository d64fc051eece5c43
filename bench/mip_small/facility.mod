set I := 1..5; set J := 1..8;
param f{I}; param cap{I}; param dem{J}; param c{I, J};
var open{I} binary; var assign{I, J} binary;
minimize z: sum{i in I} f[i]*open[i] + sum{i in I, j in J} c[i,j]*assign[i,j];
s.t. serve{j in J}: sum{i in I} assign[i,j] = 1;
s.t. capacity{i in I}: sum{j in J} dem[j]*assign[i,j] <= cap[i]*open[i];
data;
param: f cap := 1 120 55  2 150 70  3 100 48  4 180 80  5 140 62;
param dem := 1 18  2 25  3 14  4 30  5 22  6 16  7 27  8 20;
param c: 1 2 3 4 5 6 7 8 :=
 1 40 70 30 90 60 80 50 70
 2 60 30 80 40 70 50 90 60
 3 90 50 40 70 30 60 80 40
 4 50 80 70 30 50 40 60 90
 5 70 60 90 50 80 30 40 50;
end;
