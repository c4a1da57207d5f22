scoreboard players set @s zk_order 0
execute store result score @s zk_stock run clear @s zarnek:coil 0
execute if score @s zk_stock matches ..1 run tellraw @s {"text":"Нужны две медные катушки. Четыре провода вокруг железного слитка дают одну катушку.","color":"yellow"}
execute if score @s zk_stock matches 2.. run function zarnek_dispatch:deliver
