// The block's parameters as its computational function reads them: rpar the
// fraction length fl as the dialog's expression evaluated (whatever it gave:
// no number, several, a fraction, %nan; the computational function checks
// that it is one whole number), ipar [n; the n bytes of modulePath; m; the m
// bytes of the expression flText as written, for the messages].
function model = brennoquax_parameters(model, fl, flText, modulePath)
    if or(type(fl) == [1 8]) then
        fl = double(fl(:));
        // A complex number is no fraction length either. ([] <> 0 is true
        // in Scilab, hence the count.)
        if size(fl, "*") > 0 then
            complex = find(imag(fl) <> 0);
            fl = real(fl);
            fl(complex) = %nan;
        end
        model.rpar = fl;
    else
        model.rpar = [];
    end
    pathBytes = ascii(modulePath);
    textBytes = ascii(flText);
    model.ipar = [size(pathBytes, "*"); pathBytes(:); size(textBytes, "*"); textBytes(:)];
endfunction
