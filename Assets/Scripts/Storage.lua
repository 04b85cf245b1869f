-- Storage objects' actions. A crate's definition names "openCrate,self", so
-- the engine hands the crate that was used (as a PlaceableObject) and the
-- eight argument strings, which the crate does not need.

-- Opens the crate: its "Open" clip blends in once and the crate settles back
-- into its resting clip. A crate drawn from a still model has no clips and
-- stays as it is.
function openCrate(crate)
    if not crate then return end
    crate:playAnimation("Open", true, 0.25, false)
end
