#!/usr/bin/env python3
"""Writes one placeable block item per shipped terrain material.

Reads Assets/Data/materials.txt and writes
Assets/Data/GameObjects/PlaceableMaterials/Terrain/blocks.txt, so every
material a player can dig out has an item to carry and place again.
"""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
MATERIALS = ROOT / "Assets/Data/materials.txt"
OUT = ROOT / "Assets/Data/GameObjects/PlaceableMaterials/Terrain/blocks.txt"

# Step sounds by the kind of ground; anything else sounds like stone.
STEP_SOUNDS = {"Dirt": "StepDirt", "Grass": "StepGrass", "Sand": "StepSand", "Snow": "StepSnow",
               "Gravel": "StepGravel", "Clay": "StepDirt", "Planks": "StepWood", "Leaves": "StepGrass"}


def main():
    names = re.findall(r'^\s*name\s*=\s*"([^"]+)"', MATERIALS.read_text(encoding="utf-8"), re.M)
    lines = ["PlaceableMaterial", "{"]
    for name in names:
        if name == "Air":
            continue
        slug = name.lower().replace(" ", "_")
        lines += [f"\t{name} Block", "\t{",
                  f'\t\tmaterial = "{name}"',
                  '\t\tmodel = "Models/Blocks/block.obj"',
                  f'\t\ticon = "UI/Icons/{slug}_block.png"',
                  f'\t\tstepSound = "{STEP_SOUNDS.get(name, "StepStone")}"',
                  '\t\tplacementSound = "BlockPlace"',
                  '\t\tremovalSound = "BlockRemove"',
                  "\t\tgridSizeX = 1", "\t\tgridSizeY = 1", "\t\tresource = 1", "\t}"]
    lines.append("}")
    OUT.write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
