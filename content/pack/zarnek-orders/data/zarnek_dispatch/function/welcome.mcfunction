tellraw @s {"text":"[Диспетчерская] Заказ цеха: 2 медные катушки за 3 изумруда. Для сдачи введи /trigger zk_order.","color":"gold"}
tag @s add zk_welcomed
