// blk = brennoquax_new_block(name, exprs): the block of interface function
// `name` with the dialog values `exprs`; the simulation sets it from them (its
// "set" job), as the dialog would.
function blk = brennoquax_new_block(name, exprs)
    execstr("blk = " + name + "(""define"");");
    blk.graphics.exprs = exprs;
endfunction
