set I := 1..3; set T := 1..8;
param setup{I}; param hold{I}; param rate{I}; param hours{T}; param dem{I, T};
var make{I, T} >= 0; var stock{I, T} >= 0; var on{I, T} binary;
minimize z: sum{i in I, t in T} (setup[i]*on[i,t] + hold[i]*stock[i,t]);
s.t. flow{i in I, t in T}: stock[i,t] = (if t > 1 then stock[i,t-1] else 0) + make[i,t] - dem[i,t];
s.t. line{t in T}: sum{i in I} rate[i]*make[i,t] <= hours[t];
s.t. setupon{i in I, t in T}: make[i,t] <= 200*on[i,t];
data;
param: setup hold rate := 1 250 2 1  2 180 3 1.5  3 300 1.5 2;
param hours := 1 90 2 90 3 80 4 90 5 90 6 80 7 90 8 90;
param dem: 1 2 3 4 5 6 7 8 :=
 1 30 20 40 10 35 25 30 20
 2 15 25 10 30 20 15 25 20
 3 10 15 20 10 15 20 10 25;
end;
