clear @s zarnek:coil 2
give @s minecraft:emerald 3
tellraw @s {"text":"Заказ принят. Три изумруда зачислены.","color":"green"}
