// The block's demo in Xcos, headless: the phasor d = 0.5, q = -0.25 turned
// through two revolutions by a rotating angle, 8 elements a step at Q24;
// prints element 0 of every step and the largest error of alpha and beta
// against double precision, and writes every element's words to the CSV
// file named by BRENNOQUAX_DEMO_CSV (default: xcos-demo.csv in the current folder).
//     scilab-cli -nb -quit -f TOOLBOX/demos/demo.sce
exec(get_absolute_file_path("demo.sce") + "../loader.sce", -1);

fl = 24;
width = 8;
steps = 24;
scs_m = brennoquax_demo_diagram(fl, width, steps);
Info = scicos_simulate(scs_m, list(), "nw");

// The sinks' words, one row a step and one column an element.
theta_w = double(bqx_theta.values);
alpha_w = double(bqx_alpha.values);
beta_w = double(bqx_beta.values);
if size(alpha_w, 1) <> steps then
    error(msprintf("brennoquax demo: %d steps recorded, %d expected", size(alpha_w, 1), steps));
end
d_w = round(0.5 * 2^fl) * ones(theta_w);
q_w = round(-0.25 * 2^fl) * ones(theta_w);
lsb = 2^-fl;

mprintf("brennoquax inverse Park in Xcos, its module driven through kivFunction: every port int32\n");
mprintf("read as sfix32 with fraction length %d (Q%d), %d elements a step (element k runs k/%d\n", fl, fl, width, width);
mprintf("revolution ahead), no frames. Phasor d = 0.5, q = -0.25 over two revolutions;\n");
mprintf("element 0 of each step:\n\n");
mprintf("%4s %8s %10s %10s %11s %11s\n", "step", "theta/deg", "d", "q", "alpha", "beta");
for s = 1:steps
    mprintf("%4d %8.1f %10.6f %10.6f %11.7f %11.7f\n", s - 1, ..
    720 * (s - 1) / steps, d_w(s, 1) * lsb, q_w(s, 1) * lsb, ..
    alpha_w(s, 1) * lsb, beta_w(s, 1) * lsb);
end

// Double precision on the same words; errors in LSB of Q(fl).
angle = 2 * %pi * theta_w * lsb;
alpha_x = (d_w .* cos(angle) - q_w .* sin(angle)) * lsb;
beta_x = (q_w .* cos(angle) + d_w .* sin(angle)) * lsb;
worst_alpha = max(abs(alpha_w * lsb - alpha_x)) / lsb;
worst_beta = max(abs(beta_w * lsb - beta_x)) / lsb;
mprintf("\nlargest error against double-precision math over all %d elements:\n", steps * width);
mprintf("  alpha %.2f LSB, beta %.2f LSB (1 LSB = 2^-%d = %.3g)\n", worst_alpha, worst_beta, fl, lsb);

csv = getenv("BRENNOQUAX_DEMO_CSV", pwd() + "/xcos-demo.csv");
[s_i, k_i] = ndgrid(0:steps - 1, 0:width - 1);
rows = [s_i(:), k_i(:), d_w(:), q_w(:), theta_w(:), alpha_w(:), beta_w(:)];
rows = gsort(rows, "lr", "i");
lines = ["step,element,d,q,theta,alpha,beta"; ..
         msprintf("%d,%d,%d,%d,%d,%d,%d\n", rows)];
if ~mputl(lines, csv) then
    error("brennoquax demo: cannot write " + csv);
end
mprintf("\nevery element''s words (step,element,d,q,theta,alpha,beta): %s\n", csv);
